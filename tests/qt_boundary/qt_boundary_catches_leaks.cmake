# Runs the boundary check on small trees made here: a clean one passes, and
# each kind of leak fails it, naming the file.
#
#   cmake -DCHECK=qt_boundary.cmake -DTREE=<scratch folder> -DQT_INCLUDE_DIRS=... -P this

cmake_minimum_required(VERSION 3.25)

# A tree with enough clean sources for the check to run, plus |extra| files
# given as path=text pairs (no semicolons: they would split the list).
function(make_tree name)
  set(root "${TREE}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(i RANGE 1 12)
    file(WRITE "${root}/Quorvel/Clean/clean${i}.cc"
         "#include \"platform/uikit/view.h\"\n// A QuorvelThing and QLogger are not Qt; Qt in a comment is fine.\n")
  endforeach()
  file(WRITE "${root}/platform/uikit/view.h" "#include \"platform/uikit/native_widget.h\"\n")
  file(WRITE "${root}/platform/uikit/native_widget.h" "class NativeWidget;\n")
  # Inside the platform, Qt is expected.
  file(WRITE "${root}/platform/uikit/view.cc" "#include <QWidget>\nQWidget* w;\n")
  file(WRITE "${root}/platform/uikit/CMakeLists.txt" "target_link_libraries(x PRIVATE Qt6::Widgets)\n")
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} path)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${pair}" ${from} -1 text)
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
endfunction()

# Runs the check on tree |name|; |want| is PASS or the text the failure names.
function(expect name want)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE}/${name}
                          "-DQT_INCLUDE_DIRS=${QT_INCLUDE_DIRS}" -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(want STREQUAL "PASS")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: the check failed on a clean tree:\n${out}${err}")
    endif()
    return()
  endif()
  string(FIND "${err}" "${want}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "${name}: expected a failure naming '${want}', got ${result}:\n${out}${err}")
  endif()
endfunction()

make_tree(clean)
expect(clean PASS)

make_tree(include "Quorvel/Chat/chat_test.cc=#include <QImage>")
expect(include "Quorvel/Chat/chat_test.cc: #include <QImage>")

make_tree(class_name "tests/support/driver.cc=void f(QWidget* w) {}")
expect(class_name "tests/support/driver.cc: QWidget")

make_tree(qt_namespace "tools/tool.cc=auto b = Qt::LeftButton")
expect(qt_namespace "tools/tool.cc: Qt::")

make_tree(public_header
          "platform/uikit/label.h=class QLabel"
          "platform/uikit/view.h=#include \"platform/uikit/label.h\"")
expect(public_header "platform/uikit/label.h: QLabel")

make_tree(build_file "tests/support/CMakeLists.txt=target_link_libraries(d PUBLIC Qt6::Widgets)")
expect(build_file "tests/support/CMakeLists.txt")
