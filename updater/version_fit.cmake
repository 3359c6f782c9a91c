# Fails when FILE is larger than LIMIT bytes (LIMIT 0: no limit).
file(SIZE ${FILE} _size)
if(LIMIT GREATER 0 AND _size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} (${_size} bytes) does not fit its partition (${LIMIT} bytes)")
endif()
