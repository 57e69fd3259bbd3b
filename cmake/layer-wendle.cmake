find_package(pugixml REQUIRED)
target_link_libraries(wendle PUBLIC pugixml::pugixml)
find_package(CURL REQUIRED)
target_link_libraries(wendle PUBLIC CURL::libcurl)
