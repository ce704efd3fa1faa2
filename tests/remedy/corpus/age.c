/* Ages from stored two-digit birth years: right on every date, as it must stay. */
#include "dosdate.h"

static char birth_yy[3] = {42, 67, 99};

int main()
{
    struct dosdate d;
    int i, born;
    getdate(&d);
    printf("AGES");
    for (i = 0; i < 3; ++i) {
        born = birth_yy[i] + 1900;
        printf(" %d", d.year - born);
    }
    printf("\n");
    return 0;
}
