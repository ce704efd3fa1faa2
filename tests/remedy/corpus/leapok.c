/* The whole leap rule, 400 exception included: right on every date. */
#include "dosdate.h"

static int is_leap(year)
unsigned year;
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int main()
{
    struct dosdate d;
    getdate(&d);
    printf("YEAR %d HAS %d DAYS\n", d.year, 365 + is_leap(d.year));
    return 0;
}
