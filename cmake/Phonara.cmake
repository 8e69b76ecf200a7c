find_package(Threads REQUIRED)

# Collects FOLDER/*.cpp into CORE_VAR and FOLDER/ui/*.cpp into UI_VAR for every folder.
function(phonara_collect_sources CORE_VAR UI_VAR)
  set(core)
  set(ui)
  foreach(folder ${ARGN})
    file(GLOB c ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/core/*.cpp)
    file(GLOB u ${CMAKE_SOURCE_DIR}/${folder}/ui/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/qt/*.cpp)
    list(APPEND core ${c})
    list(APPEND ui ${u})
  endforeach()
  set(${CORE_VAR} ${core} PARENT_SCOPE)
  set(${UI_VAR} ${ui} PARENT_SCOPE)
endfunction()

# Test, tool and benchmark programs: their own sources carry line tables only (-g1), which compiles
# a third faster than full debug information; the program's libraries they link keep theirs.
function(phonara_helper_program target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-g1>)
endfunction()
