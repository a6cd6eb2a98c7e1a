# Runs at install time: the desktop entry points at wherever the program was
# installed, and goes to the user's own applications folder, never a system one.
set(QUILVANE_INSTALL_DIR "${CMAKE_INSTALL_PREFIX}")
if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
  set(applications "$ENV{XDG_DATA_HOME}/applications")
else()
  set(applications "$ENV{HOME}/.local/share/applications")
endif()
configure_file("${QUILVANE_PACKAGING_DIR}/quilvane.desktop.in" "${applications}/quilvane.desktop" @ONLY)
message(STATUS "Installing: ${applications}/quilvane.desktop")
