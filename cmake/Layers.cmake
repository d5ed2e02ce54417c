# A layer is a static library made of every .cpp in its folder; its headers are
# included as "<layer>/<name>.hpp" from src/.
function(quillary_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    add_library(quillary_${name} INTERFACE)
    target_include_directories(quillary_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quillary_${name} INTERFACE ${L_DEPS})
    return()
  endif()
  add_library(quillary_${name} STATIC ${sources})
  target_include_directories(quillary_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quillary_${name} PUBLIC ${L_DEPS})
endfunction()

# One GoogleTest binary per test folder. Test helpers shared by all binaries sit in
# tests/common and are linked into each.
function(quillary_tests name)
  cmake_parse_arguments(T "OWN_MAIN" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} quillary_testkit GTest::gtest GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(test_${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
