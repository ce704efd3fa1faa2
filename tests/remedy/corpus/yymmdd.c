/* Records keyed by YYMMDD text, sorted by key: today's record must come last. */
#include "dosdate.h"
#include <string.h>

static char keys[3][8] = {"990314", "991105", ""};

static void sort_keys(n)
int n;
{
    int i, j;
    char swap[8];
    for (i = 0; i < n; ++i)
        for (j = i + 1; j < n; ++j)
            if (strcmp(keys[i], keys[j]) > 0) {
                strcpy(swap, keys[i]);
                strcpy(keys[i], keys[j]);
                strcpy(keys[j], swap);
            }
}

int main()
{
    struct dosdate d;
    getdate(&d);
    sprintf(keys[2], "%02d%02d%02d", d.year - 1900, d.month, d.day);
    sort_keys(3);
    printf("KEYS %s %s %s\n", keys[0], keys[1], keys[2]);
    return 0;
}
