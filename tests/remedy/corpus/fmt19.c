/* A report header: the year printed as "19" and two digits of "years since 1900". */
#include "dosdate.h"

int main()
{
    struct dosdate d;
    int yy;
    getdate(&d);
    yy = d.year - 1900;
    printf("REPORT OF %02d.%02d.19%02d\n", d.day, d.month, yy);
    return 0;
}
