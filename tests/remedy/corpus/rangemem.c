/* The same check on a year kept in memory. */
#include "dosdate.h"

int record_yy;

int main()
{
    struct dosdate d;
    getdate(&d);
    record_yy = d.year - 1900;
    if (record_yy > 99)
        printf("BAD RECORD YEAR\n");
    else
        printf("RECORD YEAR %d\n", 1900 + record_yy);
    return 0;
}
