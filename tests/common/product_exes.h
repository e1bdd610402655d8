// One product exe as the build lists it (cmake/products.cmake): the test
// programs take what an exe does from here, never from its name. The table
// itself, k_product_exes, is made into the build's product_table.h.
#pragma once

struct product_exe {
    const char* name;     // without ".exe": "launch", "launchw64", ...
    const char* product;  // its product, and src/launcher/PRODUCT.cpp
    const char* suffix;   // its build's: "", "64", "64a"
    int width;            // 32 or 64
    const char* machine;  // "x86", "amd64", "arm64"
    bool hides_console;   // a console child gets a console without a window
    bool waits;           // waits and ends with the child's status
};
