// A program linked the ordinary way against libftdi1 and libusb, for running under
// LD_PRELOAD=libvarnox_usbemu.so. Each line "upload <bytes>" on standard input makes one
// upload and answers with one line of libftdi1 results (see FtdiUpload.h).

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FtdiUpload.h"

int main()
{
    std::string command;
    std::size_t bytes = 0;
    while (std::cin >> command >> bytes) {
        if (command != "upload") {
            std::cerr << "unknown command " << command << '\n';
            return EXIT_FAILURE;
        }
        std::cout << varnox::test::RunUpload(bytes) << std::endl;
    }
    return EXIT_SUCCESS;
}
