# The fixture's CMake: what the table provides.
find_package(GTest REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
