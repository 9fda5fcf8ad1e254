# Every outside library, found once. The packages are installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Network WebSockets Widgets Qml Quick QuickWidgets DBus)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Vulkan REQUIRED)
find_package(LibArchive 3 REQUIRED)

pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
  xcb xcb-composite xcb-damage xcb-xfixes xcb-randr xcb-render xcb-shm xcb-shape xcb-screensaver xcb-xtest xcb-image)

find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
