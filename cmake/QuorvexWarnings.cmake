# Warnings and sanitizers for the project's own sources. add_compile_options is scoped to this
# project's directories, so a project that includes Quorvex as a subproject is not affected.
add_compile_options(-Wall -Wextra -Wpedantic)
if(QUORVEX_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 at -O2/-O3 reports a false overlap in std::string concatenation (-Wrestrict inside
# char_traits); it is a compiler fault, not ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(QUORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
