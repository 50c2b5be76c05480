#pragma once

// The Devices page's device table at site size: each action taken on every row (find each
// device's row, show each update, login and logout, tick and untick all, the row buttons in
// view), and a header sort and a delete in the middle, first on a fresh table, then again after
// that sort and delete, when a plain table widget would search every cell for each item.
namespace tableactions {

// Prints the figures; 0 when every action left the table as it should.
int Run(int rows);

} // namespace tableactions
