/*
 * Builds the scope's two export files from a ScopeCapture and saves one of them. The CSV table
 * pairs each sample index with a time derived from the capture's mode and the voltage, current and
 * power at that index. The raw file puts the mode and the four scales ahead of the bytes as
 * received. saveScopeData chooses between them by its raw flag and hands the names, and for the
 * CSV a builder, to the shared save routines.
 */
#include "reports/scopefiles.h"

namespace reports {

double scopeTimeStep(int mode) {
    switch (mode) {
    // The step depends only on the mode, never on the time base: in mode 2, sample 3 sits at
    // 3/3540 ≈ 0.000847 s.
    case 1: return 1.0 / 4020;
    case 2: return 1.0 / 3540;
    case 3: return 1.0 / 2400;
    // An unknown mode gives a step of 0, so every row's time is computed as 0.
    default: return 0;
    }
}

QByteArray scopeCsvFile(const ScopeCapture& cap, const Identity& id, const link::SystemTime& now,
                        const core::NumLocale& loc, const core::Dictionary& dict) {
    QStringList lines = fileHeader(id, now, dict);
    lines << dict.text(121) + QLatin1Char(' ') + dict.text(124);
    lines << QStringList{dict.text(56), dict.text(139), dict.text(140), dict.text(141)}.join(QLatin1Char(','));
    // Rows stop at the shortest of the three series, so unequal lengths never index past an end;
    // an empty capture yields only the header, title and column lines.
    const qsizetype n = std::min({cap.volts.size(), cap.amps.size(), cap.watts.size()});
    const double step = scopeTimeStep(cap.mode);
    const QChar comma = QLatin1Char(',');
    for (qsizetype i = 0; i < n; ++i) {
        // The first row's time is the literal "0" and is not formatted through dotGeneral.
        const QString time = i == 0 ? QStringLiteral("0") : dotGeneral(double(i) * step, loc);
        lines << time + comma + dotGeneral(cap.volts[i], loc) + comma + dotGeneral(cap.amps[i], loc) +
                     comma + dotGeneral(cap.watts[i], loc);
    }
    return ansiLines(lines);
}

QStringList scopeKindLines(const ScopeCapture& cap, const core::NumLocale& loc) {
    return {QStringLiteral("Mode: ") + QString::number(cap.mode),
            QStringLiteral("X Scale: ") + core::formatGeneralSingle(cap.timeBase, loc),
            QStringLiteral("CH1 Scale: ") + core::formatGeneralSingle(cap.voltsPerDiv, loc),
            QStringLiteral("CH2 Scale: ") + core::formatGeneralSingle(cap.ampsPerDiv, loc),
            QStringLiteral("CH3 Scale: ") + core::formatGeneralSingle(cap.wattsPerDiv, loc)};
}

std::optional<QByteArray> scopeRawFile(const ScopeCapture& cap, const Identity& id,
                                       const link::SystemTime& now, const core::NumLocale& loc,
                                       QString* error) {
    return rawDataFile(RawKind::Scope, id, now, scopeKindLines(cap, loc), cap.rawData, error);
}

SaveResult saveScopeData(const ScopeCapture& cap, const Identity& id, bool raw) {
    const core::Dictionary& dict = core::dictionary();
    // The raw branch uses the current number locale for the scale lines and builds no CSV target.
    if (raw)
        return saveRawDataFile(RawKind::Scope, {dict.text(121), dict.text(124)}, id,
                               scopeKindLines(cap, core::numLocale()), cap.rawData);
    // This one moment goes both to saveWith and to the CSV header, so the two cannot disagree.
    const link::SystemTime now = localNow();
    const SaveTarget target{{dict.text(121), dict.text(124)}, QStringLiteral(".csv"),
                            QStringLiteral("Comma-Separated (*.csv)"), true};
    // The builder captures cap, id, now and dict by reference, so it must be called before
    // saveScopeData returns.
    return saveWith(target, now, [&]() -> std::optional<QByteArray> {
        return scopeCsvFile(cap, id, now, core::numLocale(), dict);
    });
}

} // namespace reports
