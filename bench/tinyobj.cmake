# tinyobjloader (Debian libtinyobjloader-dev): the reference the OBJ reader's benchmark is measured against.
find_package(tinyobjloader CONFIG REQUIRED)
target_link_libraries(bench_readers PRIVATE tinyobjloader::tinyobjloader)
