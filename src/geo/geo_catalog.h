// Where every photo of the image list was taken, read off the owner's thread: a worker thread reads each
// photo's metadata with its own ExifManager and leaves the results in batches that the owner collects.
#pragma once

#include "geo/photo_geo.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class GeoCatalog {
public:
    // `arrived` runs on the worker thread each time a batch waits; it must only wake the owner, who then
    // calls collect().
    explicit GeoCatalog(std::function<void()> arrived);
    ~GeoCatalog();
    GeoCatalog(const GeoCatalog&) = delete;
    GeoCatalog& operator=(const GeoCatalog&) = delete;

    // The list to describe, in its order. Paths already read keep their entries; the others are read in
    // the background.
    void set_paths(const std::vector<std::string>& paths);
    // The entry of a photo that the caller has just read itself (the one on show), replacing any other.
    void update(const PhotoGeo& photo);
    // Takes in the batches that wait; whether any arrived.
    bool collect();

    // The photos read so far, in list order, each path once.
    std::vector<PhotoGeo> photos() const;
    const PhotoGeo* find(const std::string& path) const;
    // Photos of the list not read yet.
    std::size_t pending() const;

private:
    void _work();
    void _hand_over(std::vector<PhotoGeo>& batch);

    std::function<void()> _arrived_notice;
    std::vector<std::string> _paths;
    std::unordered_map<std::string, PhotoGeo> _entries;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::string> _queue;
    std::vector<PhotoGeo> _arrived;
    bool _stop = false;
    std::thread _worker;
};
