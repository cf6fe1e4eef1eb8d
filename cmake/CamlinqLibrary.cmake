# camlinq_add_library(<folder> SOURCES <files...> [PUBLIC <targets...>] [PRIVATE <targets...>])
# One static library camlinq_<folder> per source folder. Its headers are
# included as "<folder>/file.h" through an include root of its own in the
# build tree, which holds nothing but a link to that folder: a file sees the
# headers of exactly the libraries it links, so an include that runs up the
# layers fails to build. PUBLIC only for what the folder's headers include.
include_guard(GLOBAL)

set(CAMLINQ_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# An include root under build/include/<name> holding <link> -> <dir>.
function(camlinq_include_root name link dir)
    set(root ${CAMLINQ_INCLUDE_ROOT}/${name})
    get_filename_component(parent ${root}/${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${dir} ${root}/${link} SYMBOLIC)
    set(camlinq_include_root_dir ${root} PARENT_SCOPE)
endfunction()

function(camlinq_add_library folder)
    cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    if(L_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "camlinq_add_library(${folder}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
    endif()
    set(target camlinq_${folder})
    add_library(${target} STATIC ${L_SOURCES})
    camlinq_include_root(${folder} ${folder} ${CMAKE_CURRENT_SOURCE_DIR})
    target_include_directories(${target} PUBLIC ${camlinq_include_root_dir})
    target_link_libraries(${target} PUBLIC Qt5::Core ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()
