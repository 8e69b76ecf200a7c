# Concatenates resources/strings/*.tsv into one byte array (run at build time).
# Inputs: OUT, FILES (semicolon list).
set(all "")
foreach(f ${FILES})
  file(READ ${f} content HEX)
  string(APPEND all "${content}0a")
endforeach()
string(LENGTH "${all}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${all}")
file(WRITE ${OUT}.tmp "#include <cstddef>\nnamespace platform {\nextern const unsigned char kStringTableData[] = {${bytes}0x00};\nextern const std::size_t kStringTableSize = ${size};\n}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
