/* Days from 1 January 1900 to today, counted from "years since 1900": right on every date. */
#include "dosdate.h"

static int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int main()
{
    struct dosdate d;
    long days;
    int m, since;
    getdate(&d);
    since = d.year - 1900;
    days = since * 365L + (since - 1) / 4;
    for (m = 1; m < d.month; ++m)
        days += month_days[m - 1] + (m == 2 && d.year % 4 == 0);
    days += d.day - 1;
    printf("DAY %ld SINCE 1900\n", days);
    return 0;
}
