# expat, the XML parser that reads the documents' relationship parts. The native build links the
# system's libexpat (libexpat1-dev); the Windows build compiles the lib folder of Debian's expat
# source package, which the set-up fetches outside the source tree as it does minizip's.
# Either way the parser is built without DTD support (no external subset or parameter entity is
# ever read), and the program rejects any document type declaration itself.
set(KELVASTO_EXPAT_DIR "" CACHE PATH "lib folder of expat's source")
if(WIN32)
    if(NOT EXISTS "${KELVASTO_EXPAT_DIR}/xmlparse.c")
        message(FATAL_ERROR "expat sources not found in '${KELVASTO_EXPAT_DIR}'; run ./kelvasto.sh setup")
    endif()
    set(expat_config_dir ${CMAKE_BINARY_DIR}/expat-config)
    file(WRITE ${expat_config_dir}/expat_config.h.in
        "/* expat's build configuration for the Windows build. */\n"
        "#pragma once\n"
        "#define BYTEORDER 1234\n"
        "#define HAVE_MEMMOVE 1\n"
        "#define XML_CONTEXT_BYTES 1024\n"
        "#define XML_NS 1\n")
    configure_file(${expat_config_dir}/expat_config.h.in ${expat_config_dir}/expat_config.h COPYONLY)
    add_library(expat STATIC ${KELVASTO_EXPAT_DIR}/xmlparse.c ${KELVASTO_EXPAT_DIR}/xmlrole.c
                             ${KELVASTO_EXPAT_DIR}/xmltok.c)
    target_include_directories(expat SYSTEM PUBLIC ${KELVASTO_EXPAT_DIR})
    target_include_directories(expat PRIVATE ${expat_config_dir})
    target_compile_definitions(expat PUBLIC XML_STATIC)
    # Third-party code: its warnings are not ours to fix.
    target_compile_options(expat PRIVATE -w)
    add_library(Kelvasto::expat ALIAS expat)
else()
    find_package(EXPAT REQUIRED)
    add_library(Kelvasto::expat ALIAS EXPAT::EXPAT)
endif()
