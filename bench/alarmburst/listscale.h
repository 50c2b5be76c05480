#pragma once

class COrganizationData;

// The event list at a site's size (listscale.cpp): every operator action on 10,000 rows timed
// against a fresh plain table of the same rows, same run. 0 when every action kept its bound.
int RunListScale(COrganizationData* store, int device);
