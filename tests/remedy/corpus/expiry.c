/* Expiry dates kept as "years since 1900" (105 is 2005): right on every date. */
#include "dosdate.h"

static int expires[3] = {95, 105, 130};

int main()
{
    struct dosdate d;
    int i, now;
    getdate(&d);
    now = d.year - 1900;
    printf("CARDS");
    for (i = 0; i < 3; ++i)
        printf(" %s", now > expires[i] ? "EXPIRED" : "VALID");
    printf("\n");
    return 0;
}
