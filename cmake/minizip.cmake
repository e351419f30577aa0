# minizip's reader and its writer (the program packs itself into a ZIP to send by e-mail), compiled
# from the contrib/minizip folder of zlib's source package, which the set-up fetches outside the
# source tree. Debian's libminizip (1.1) is not used: it misreads ZIP64
# sizes on 64-bit Linux.
set(KELVASTO_MINIZIP_DIR "" CACHE PATH "contrib/minizip folder of zlib's source")
if(NOT EXISTS "${KELVASTO_MINIZIP_DIR}/unzip.c" OR NOT EXISTS "${KELVASTO_MINIZIP_DIR}/zip.c")
    message(FATAL_ERROR "minizip sources not found in '${KELVASTO_MINIZIP_DIR}'; run ./kelvasto.sh setup")
endif()

set(minizip_sources ${KELVASTO_MINIZIP_DIR}/unzip.c ${KELVASTO_MINIZIP_DIR}/zip.c ${KELVASTO_MINIZIP_DIR}/ioapi.c)
if(WIN32)
    list(APPEND minizip_sources ${KELVASTO_MINIZIP_DIR}/iowin32.c)
endif()
add_library(minizip STATIC ${minizip_sources})
target_include_directories(minizip SYSTEM PUBLIC ${KELVASTO_MINIZIP_DIR})
target_link_libraries(minizip PUBLIC ZLIB::ZLIB)
# Third-party code: its warnings are not ours to fix.
target_compile_options(minizip PRIVATE -w)
target_compile_definitions(minizip PRIVATE _LARGEFILE64_SOURCE NOUNCRYPT)
if(WIN32)
    target_compile_definitions(minizip PRIVATE UNICODE _UNICODE)
endif()
set_target_properties(minizip PROPERTIES POSITION_INDEPENDENT_CODE ON)
