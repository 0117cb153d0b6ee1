# Finds the system libraries the engine links against (Debian packages).
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(Threads REQUIRED)
pkg_check_modules(VORASTA_EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(VORASTA_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(VORASTA_SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(VORASTA_BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(VORASTA_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(VORASTA_GLU REQUIRED IMPORTED_TARGET glu)

find_path(VORASTA_FREEIMAGE_INCLUDE FreeImage.h REQUIRED)
find_library(VORASTA_FREEIMAGE_LIBRARY freeimage REQUIRED)
if(NOT TARGET Vorasta::FreeImage)
  add_library(Vorasta::FreeImage UNKNOWN IMPORTED)
  set_target_properties(Vorasta::FreeImage PROPERTIES
    IMPORTED_LOCATION "${VORASTA_FREEIMAGE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VORASTA_FREEIMAGE_INCLUDE}")
endif()

find_package(FLEX)
find_package(BISON)
