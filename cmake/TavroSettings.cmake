# Build-time settings. They are compiled in; nothing is read from the environment or a file at run
# time. A release build sets the real values on the command line.
include(${CMAKE_CURRENT_LIST_DIR}/TavroUrlRule.cmake)

set(TAVRO_APP_ID "dk.tavro.helper" CACHE STRING "Reverse-domain application identifier")
set(TAVRO_WEBSITE_URL "https://tavro.example" CACHE STRING "The product website, opened from the tray")
set(TAVRO_BACKEND_URL "unix:tavro-correction-service.sock" CACHE STRING
    "The correction service: unix:<socket in $XDG_RUNTIME_DIR or absolute path>, or its base URL")
# Build folders configured before the socket keep the old loopback default in their cache; that
# port could be answered by another user's program, so it moves to the socket. A build that wants
# TCP on loopback names it another way (http://localhost:8790).
if(TAVRO_BACKEND_URL STREQUAL "http://127.0.0.1:8790")
  message(STATUS "TAVRO_BACKEND_URL: the old default http://127.0.0.1:8790 becomes unix:tavro-correction-service.sock")
  set_property(CACHE TAVRO_BACKEND_URL PROPERTY VALUE "unix:tavro-correction-service.sock")
endif()
set(TAVRO_UPDATE_ENDPOINT "" CACHE STRING "Update manifest URL (default: website + /updates/latest.json)")
# The default is a development key whose secret half was never kept, so a default build accepts
# no update at all. A release build passes its own: base64 -w0 of the public key file.
set(TAVRO_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTREOUVCQUU1MkEwMTZFNwpSV1RuRnFCU3J1dlpsTnFYNDlrTHYza0VnZCttTEd1dUFuQlRrMGx1VU5ScVN1K3JkSkFPV2xMZgo="
    CACHE STRING "base64 text of the minisign public key file that update packages must be signed with")

# A package manager's install is updated by the package manager: the Debian package's build turns
# the self-update off, and the program then never checks for or offers an update.
option(TAVRO_SELF_UPDATE "Check for, offer and install signed updates of the program itself" ON)
if(TAVRO_SELF_UPDATE)
  set(TAVRO_SELF_UPDATE_CXX true)
else()
  set(TAVRO_SELF_UPDATE_CXX false)
endif()

if(TAVRO_UPDATE_ENDPOINT STREQUAL "")
  set(TAVRO_UPDATE_ENDPOINT_EFFECTIVE "${TAVRO_WEBSITE_URL}/updates/latest.json")
else()
  set(TAVRO_UPDATE_ENDPOINT_EFFECTIVE "${TAVRO_UPDATE_ENDPOINT}")
endif()

if(NOT TAVRO_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "TAVRO_APP_ID=\"${TAVRO_APP_ID}\" is not a reverse-domain identifier such as dk.tavro.helper.")
endif()
# The client appends "/correct" to the base URL, so a trailing slash would double it.
string(REGEX REPLACE "/+$" "" TAVRO_BACKEND_URL_BASE "${TAVRO_BACKEND_URL}")

tavro_require_url(TAVRO_WEBSITE_URL)
tavro_backend_problem("${TAVRO_BACKEND_URL}" backend_problem)
if(backend_problem)
  message(FATAL_ERROR "TAVRO_BACKEND_URL=\"${TAVRO_BACKEND_URL}\" is not accepted: ${backend_problem}.")
endif()
tavro_require_url(TAVRO_UPDATE_ENDPOINT_EFFECTIVE)
if(NOT TAVRO_WEBSITE_URL MATCHES "^https://")
  message(FATAL_ERROR "TAVRO_WEBSITE_URL=\"${TAVRO_WEBSITE_URL}\" must be https://: it is opened in the user's browser.")
endif()
if(NOT TAVRO_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "TAVRO_UPDATE_PUBKEY must be the base64 text of a minisign public key file.")
endif()

# The website's host name, used in the tray's error line when the browser cannot be opened.
string(REGEX REPLACE "^https?://([^/:]+).*$" "\\1" TAVRO_WEBSITE_HOST "${TAVRO_WEBSITE_URL}")

# Fixed at build time, as the error report states what the executable was built for.
string(TOLOWER "${CMAKE_SYSTEM_NAME}" TAVRO_TARGET_OS)
set(TAVRO_TARGET_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
