#pragma once
// The second family's event table as rows of the event table (tsData): no
// widget, no link. The data view and the command-line export both take the
// second family's events from here.
#include "core/datatables.h"
#include "link/unitstate.h"

namespace logdata {

// The rows of the unit's event table as link::importPIC left it (oldest
// first, each with its "MM/dd/yy HH:mm:ss" time), newest event first: at
// most 60, as many as the four counts add up to. The under- and over-voltage
// records carry the unit's record points as their values, the other codes 0.
// A row without a readable time is left out; no rows gives a table without
// fields.
core::DataTable secondModelEvents(const link::UnitState& unit);

} // namespace logdata
