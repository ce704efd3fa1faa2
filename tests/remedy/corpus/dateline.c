/* The everyday date line, printf's "%02d" of the year - 1900, beside a count of years since 1900
 * printed whole ("%d") from the same subtraction: only the first is wrong from 2000. */
#include "dosdate.h"
int main()
{
    struct dosdate d;
    getdate(&d);
    printf("TODAY %02d/%02d/%02d", d.month, d.day, d.year - 1900);
    printf(" AGE OF THE CENTURY %d\n", d.year - 1900);
    return 0;
}
