/* An expiry check and a two-digit field check, both "year - 1900 > 99": the expiry check is right
 * (105 is 2005), the field check is wrong from 2000. */
#include "dosdate.h"

static int expires = 105;

int main()
{
    struct dosdate d;
    int now, yy;
    char field[3];
    getdate(&d);
    now = d.year - 1900;
    printf("CARD %s", now > expires ? "EXPIRED" : "VALID");
    yy = d.year - 1900;
    if (yy > 99) {
        printf(" FIELD OVERFLOW\n");
        return 0;
    }
    field[0] = '0' + yy / 10;
    field[1] = '0' + yy % 10;
    field[2] = 0;
    printf(" FIELD %s\n", field);
    return 0;
}
