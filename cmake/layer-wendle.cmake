find_package(pugixml REQUIRED)
target_link_libraries(wendle PUBLIC pugixml::pugixml)
