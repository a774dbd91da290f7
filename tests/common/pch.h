// The precompiled header of the test programs: GoogleTest and the Qt and
// standard headers most test files include. Only headers from outside the
// project belong here, so a change to the project's own headers rebuilds no
// more than it did without it. Built once (with zb_testmain) and reused by
// every test program.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
