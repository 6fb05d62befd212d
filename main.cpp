#include <cstdio>
#include <iomanip>
#include <iostream>

int main()
{
    using namespace std;

    for (int x = 1; x <= 100; x++) {
        cout << setw(4) << setfill('.') << left << x;
        if (x % 10 == 0)
            cout << endl;
    }

    // A failed stream makes no further calls, so errno still holds the
    // write's own error. Reporting it keeps a lost grid from passing as a
    // success to whoever captures the output.
    if (!cout) {
        perror("grid: write error");
        return 1;
    }
    return 0;
}
