#include "TolvaneApp.h"

int main(int argc, char** argv) {
    CTolvaneApp theApp(argc, argv);
    theApp.InitInstance();
    return theApp.ExitInstance();
}
