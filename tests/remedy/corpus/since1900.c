/* "Years since 1900" both ways: the year cut to it, and expanded back from it. */
#include "dosdate.h"

static int years_since_1900(year)
int year;
{
    return year - 1900;
}

static int full_year(since)
int since;
{
    return since + 1900;
}

int main()
{
    struct dosdate d;
    int since;
    getdate(&d);
    since = years_since_1900(d.year);
    printf("SINCE 1900 %d, YEAR %d, SHORT %02d\n", since, full_year(since), since);
    return 0;
}
