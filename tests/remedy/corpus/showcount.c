/* Two sites from the same "year - 1900": a date line with a two-digit year (wrong from 2000) and
 * a count of days since 1900 that needs the count (right on every date). */
#include "dosdate.h"

static char line[16];

static void two_digits(at, n)
char *at;
int n;
{
    at[0] = '0' + n / 10;
    at[1] = '0' + n % 10;
}

int main()
{
    struct dosdate d;
    int shown, since;
    long days;
    getdate(&d);
    shown = d.year - 1900;
    two_digits(line, d.day);
    line[2] = '.';
    two_digits(line + 3, d.month);
    line[5] = '.';
    line[6] = '0' + shown / 10;
    line[7] = '0' + shown % 10;
    line[8] = 0;
    since = d.year - 1900;
    days = (long)since * 365 + (since + 3) / 4;
    printf("DATE %s DAYS %ld\n", line, days);
    return 0;
}
