# The print system: the print-system client (libcups; Debian 12's libcups2-dev has cups-config
# but no pkg-config file) and its module, brenk-print-system.so, which the page printers load
# only for a cups printer: a pdf: or text: printer starts without libcups's libraries. Its C
# interface (print_system_interface.h) is a table with a version of its own, with the values of
# a job that both sides speak of.
find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
find_library(CUPS_LIBRARY NAMES cups REQUIRED)
brenk_layer(page_printers:print_system_interface TARGET brenk_print_system_interface INTERFACE
            FILES print_system_interface.h print_job_types.hpp USES page_printers:interface)
brenk_layer(page_printers:print_system TARGET brenk_print_system
            FILES print_system.cpp print_system.hpp
            USES page_printers:print_system_interface base LINKS ${CUPS_LIBRARY})
target_include_directories(brenk_print_system SYSTEM PUBLIC ${CUPS_INCLUDE_DIR})
set_target_properties(brenk_print_system PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(brenk_print_system_module MODULE print_system_module.cpp)
brenk_layer(page_printers:print_system_module TARGET brenk_print_system_module DECLARED
            FILES print_system_module.cpp USES page_printers:print_system)
set_target_properties(brenk_print_system_module PROPERTIES OUTPUT_NAME brenk-print-system)
brenk_module(brenk_print_system_module)
