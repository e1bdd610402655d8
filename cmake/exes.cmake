# Writes the list of product exes (cmake/products.cmake) to OUT, for the
# scripts: cmake -DOUT=/dev/stdout -P cmake/exes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/products.cmake)
launch_exes_tsv(text)
file(WRITE "${OUT}" "${text}")
