/*
 * Derives page figures and scroll bar targets from one Table snapshot and keeps no state.
 * RowsPerPage() feeds PageCount() and Step(), and Step() drives the moves by page, which give
 * NoMove when it is 0.
 */
#include "widgets/pagemath.h"

int CPageMath::RowsPerPage(const Table& t)
{
    if (t.rowHeight <= 0)
        return 0;
    const int perPage = t.height / t.rowHeight - 1;
    return perPage > 0 ? perPage : 0;
}

int CPageMath::PageCount(const Table& t)
{
    const int perPage = RowsPerPage(t);
    if (t.rows == 0 || perPage == 0)
        return 1;
    return t.rows / perPage + (t.rows % perPage != 0 ? 1 : 0);
}

int CPageMath::Step(const Table& t)
{
    const int perPage = RowsPerPage(t);
    if (t.rowHeight <= 0 || t.rows - perPage <= 0 || t.maximum <= 0)
        return 0;
    // Widened before multiplying, as maximum * perPage can exceed int. With 100 rows, 10 a page
    // and maximum 90 the step is 90 * 10 / 90 = 10.
    const long long step = static_cast<long long>(t.maximum) * perPage / (t.rows - perPage);
    return step > 0 ? static_cast<int>(step) : 0;
}

int CPageMath::CurrentPage(const Table& t)
{
    const int step = Step(t);
    if (step == 0)
        return 1;
    // A table scrolled part of the way into a page counts as being on the next page.
    const int page = t.value / step + 1 + (t.value % step > 0 ? 1 : 0);
    // With step 10, value 20 is page 3 and value 25 is page 4.
    return page < 1 ? 1 : page;
}

int CPageMath::GoToPage(const Table& t, int page)
{
    const int step = Step(t);
    if (page > PageCount(t) || step == 0)
        return NoMove;
    // A page below 1 gives a negative position, which ends up as 0; a page past the last was
    // already refused above.
    const long long position = static_cast<long long>(page - 1) * step;
    return position < 0 ? 0 : position > t.maximum ? t.maximum : static_cast<int>(position);
}

int CPageMath::PreviousPage(const Table& t)
{
    const int step = Step(t);
    if (step == 0)
        return NoMove;
    return t.value > step ? t.value - step : 0;
}

int CPageMath::NextPage(const Table& t)
{
    const int step = Step(t);
    if (step == 0)
        return NoMove;
    return t.maximum - t.value > step ? t.value + step : t.maximum;
}

int CPageMath::FirstPage(const Table& t)
{
    return t.maximum > 0 ? 0 : NoMove;
}

int CPageMath::LastPage(const Table& t)
{
    return t.maximum > 0 ? t.maximum : NoMove;
}
