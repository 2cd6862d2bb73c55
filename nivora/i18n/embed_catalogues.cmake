# Turns the catalogue files into one C++ source holding their exact bytes.
# cmake -DSOURCE_DIR=<folder> -DCODES=<code,code,...> -DOUTPUT=<file.cpp> -P embed_catalogues.cmake
set(body "// Generated from nivora/i18n/catalogues by embed_catalogues.cmake; do not edit.\n")
string(APPEND body "#include \"embedded_catalogues.h\"\n\nnamespace nivora {\n\n")
string(APPEND body "const std::array<EmbeddedCatalogue, CATALOGUE_COUNT> EMBEDDED_CATALOGUES = {{\n")
string(REPLACE "," ";" CODES "${CODES}")
foreach(code IN LISTS CODES)
  file(READ ${SOURCE_DIR}/${code}.ftl hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Every byte as its own \xNN escape, 8 bytes to a line of adjacent literals.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f])(\\\\x[0-9a-f][0-9a-f])(\\\\x[0-9a-f][0-9a-f])(\\\\x[0-9a-f][0-9a-f])(\\\\x[0-9a-f][0-9a-f])(\\\\x[0-9a-f][0-9a-f])(\\\\x[0-9a-f][0-9a-f])(\\\\x[0-9a-f][0-9a-f]))" "\\1\"\n    \"" escaped "${escaped}")
  string(APPEND body "    {\"${code}\", std::string_view(\n    \"${escaped}\", ${size})},\n")
endforeach()
string(APPEND body "}};\n\n}  // namespace nivora\n")
file(WRITE ${OUTPUT}.new "${body}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
