# Table of URLs against the build-time URL rule: HTTPS anywhere, plain HTTP only on loopback.
include(${RULE_FILE})

set(accepted
  "https://tavro.example"
  "https://tavro.example/updates/latest.json"
  "https://api.tavro.example:8443/v1"
  "http://127.0.0.1:8790"
  "http://127.5.0.1/updates/latest.json"
  "http://localhost:8790"
  "http://[::1]:8790")
set(refused
  "http://tavro.example"
  "http://10.0.0.5:8790"
  "http://127.0.0.1.evil.example"
  "http://localhost.evil.example"
  "ftp://tavro.example"
  "tavro.example"
  "https://user:secret@tavro.example"
  "https://tavro.example/?q=1"
  "https://tavro example"
  "")

set(failures 0)
foreach(url IN LISTS accepted)
  tavro_url_problem("${url}" problem)
  if(problem)
    message(SEND_ERROR "refused but should be accepted: ${url} (${problem})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(url IN LISTS refused)
  tavro_url_problem("${url}" problem)
  if(NOT problem)
    message(SEND_ERROR "accepted but should be refused: '${url}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
# The backend may also be the bundled service's Unix socket; the update endpoint may not.
set(backend_accepted
  "unix:tavro-correction-service.sock"
  "unix:/run/user/1000/tavro.sock"
  "https://api.tavro.example"
  "http://127.0.0.1:8790")
set(backend_refused
  "unix:"
  "unix:.."
  "unix:sub/tavro.sock"
  "unix:tavro service.sock"
  "http://tavro.example")
foreach(value IN LISTS backend_accepted)
  tavro_backend_problem("${value}" problem)
  if(problem)
    message(SEND_ERROR "backend refused but should be accepted: ${value} (${problem})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(value IN LISTS backend_refused)
  tavro_backend_problem("${value}" problem)
  if(NOT problem)
    message(SEND_ERROR "backend accepted but should be refused: '${value}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
tavro_url_problem("unix:tavro-correction-service.sock" problem)
if(NOT problem)
  message(SEND_ERROR "a unix: socket is accepted as an update URL")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} URL rule case(s) failed")
endif()
