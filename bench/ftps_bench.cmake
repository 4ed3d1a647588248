# ftps_bench: the engine's download speed over explicit TLS and in plain
# FTP beside curl, both from vsftpd (bench/ftps_bench.sh).
configure_file(${CMAKE_CURRENT_LIST_DIR}/ftps_bench.sh ${CMAKE_BINARY_DIR}/bin/ftps_bench COPYONLY)
# The helpers it shares with server_bench.
configure_file(${CMAKE_CURRENT_LIST_DIR}/bench_peers.sh ${CMAKE_BINARY_DIR}/bin/bench_peers.sh COPYONLY)
