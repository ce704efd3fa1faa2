/* A file date packed the DOS way and read back as "years since 1900" for a dd-mm-yy listing. */
#include "dosdate.h"

static unsigned pack(d)
struct dosdate *d;
{
    return (d->year - 1980) << 9 | d->month << 5 | d->day;
}

int main()
{
    struct dosdate d;
    unsigned stamp;
    getdate(&d);
    stamp = pack(&d);
    printf("FILE DATED %02d-%02d-%02d\n", stamp & 31, stamp >> 5 & 15, (stamp >> 9) + 80);
    return 0;
}
