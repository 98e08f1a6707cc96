# How the libraries and programs of the tree are compiled and linked, in one place; what
# each setting buys is measured on a cold build of scripts/test on two cores.
#
# - Libraries and test programs are unity builds: the sources of one folder are compiled
#   together, a few at a time, so the headers they share are parsed, and the templates they
#   use are instantiated and instrumented, once per group instead of once per file. Every
#   source file still compiles on its own: -DCOREDATA_UNITY_BUILD=OFF checks that.
# - A test program's own code is compiled without optimisation: it runs once per test, and
#   optimising it cost more build time than it ever saved; the libraries under test keep the
#   optimisation of the build type.
# - With the sanitizers on, programs are linked at fixed addresses: the loader then has no
#   millions of relocations to apply to the sanitizers' data, and every test process starts
#   in half the time.
# - lld links, where it is installed.

option(COREDATA_UNITY_BUILD "Compile the sources of a folder together, a few at a time" ON)
set(COREDATA_UNITY_BATCH 8 CACHE STRING "Most sources of one folder compiled together")

# Sources compiled on their own, by file name (so they stay here when they move to another
# folder): each defines a file-local name that a neighbour in its folder defines too. A new
# clash shows as a redefinition in a build/.../Unity/unity_*.cxx: give the name a spelling of
# its own, or add the file here.
set(COREDATA_UNITY_ALONE
  ParentCondition.cpp VarkstellInfoDatum.cpp
  J1939MessageProcessor.cpp PDO_MessageMapping.cpp ThrottledPDO_MessageMapping.cpp
  SingleSDO_Sequence.cpp TransferBlockSequenceState.cpp SocketCanDevice.cpp
  ShutdownObserver.cpp
  HubModule.cpp JoystickMappingBuilder.cpp ValveModule.cpp
  Float.cpp
  DataReporter.cpp DirectController.cpp GateWatcher.cpp LiquidManager.cpp MaterialSupervisor.cpp
  PrewetController.cpp
  SkipSandingSupervisor.cpp SpeedoController.cpp SpinnerController.cpp)

# (add_link_options would reach only targets defined after it, and this file is included
# after all of them: the option goes to each program below.)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld COREDATA_HAVE_LLD)

# The C++ sources of a library, grouped by folder in groups of at most COREDATA_UNITY_BATCH
# of about the same size. Generated sources and the ones named above are compiled alone.
function(coredata_unity_groups target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(src IN LISTS sources)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${target_dir}")
    get_filename_component(name "${path}" NAME)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${path}")
    if(NOT name MATCHES "\\.cpp$" OR name IN_LIST COREDATA_UNITY_ALONE OR rel MATCHES "^\\.\\./")
      continue()
    endif()
    get_filename_component(folder "${rel}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} "${path}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} count)
    math(EXPR groups "(${count} + ${COREDATA_UNITY_BATCH} - 1) / ${COREDATA_UNITY_BATCH}")
    math(EXPR per_group "(${count} + ${groups} - 1) / ${groups}")
    set(index 0)
    foreach(path IN LISTS files_${key})
      math(EXPR group "${index} / ${per_group}")
      set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${key}_${group}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes every file of a group but the first for a header, and a class of ours holding a
  # type of the file's own anonymous namespace then looks like a header's fault.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Applies the above to every library and program defined in a folder and below it.
function(coredata_fast_build dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND COREDATA_UNITY_BUILD)
      coredata_unity_groups(${target})
    elseif(type STREQUAL "EXECUTABLE")
      get_target_property(libs ${target} LINK_LIBRARIES)
      if("GTest::gtest_main" IN_LIST libs)
        target_compile_options(${target} PRIVATE -O0)
        if(COREDATA_UNITY_BUILD)
          coredata_unity_groups(${target})
        endif()
      endif()
      if(COREDATA_SANITIZE)
        target_link_options(${target} PRIVATE -no-pie)
      endif()
      if(COREDATA_HAVE_LLD)
        target_link_options(${target} PRIVATE -fuse-ld=lld)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    coredata_fast_build("${subdir}")
  endforeach()
endfunction()
