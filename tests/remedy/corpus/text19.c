/* A date field built by hand: "19" and the digits of the two-digit year. */
#include "dosdate.h"

static char field[5];

int main()
{
    struct dosdate d;
    int yy;
    getdate(&d);
    yy = d.year - 1900;
    field[0] = '1';
    field[1] = '9';
    field[2] = '0' + yy / 10;
    field[3] = '0' + yy % 10;
    field[4] = 0;
    printf("YEAR FIELD %s\n", field);
    return 0;
}
