# Which script of web/ goes into which of the page's bundles, in the order
# each bundle holds them: each may use those before it. The one list of
# them, which the build (cmake/web.cmake, cmake/web-compose.cmake),
# packaging/check and web/bundles.test.js read; a script of web/ that no
# bundle holds fails that test.
#
#   trimshift.js   TRIMSHIFT_BUNDLE_CLIENT on the page, then, as the text of
#                  its workers, the engine and TRIMSHIFT_BUNDLE_WORKER
#   page.js        TRIMSHIFT_BUNDLE_PAGE
set(TRIMSHIFT_BUNDLE_SHARED
    shared/errno.js
    shared/limits.js
    shared/read.js
    shared/protocol.js
    shared/result.js
    shared/run.js
)
set(TRIMSHIFT_BUNDLE_CLIENT ${TRIMSHIFT_BUNDLE_SHARED}
    client/delivery.js
    client/api.js
)
set(TRIMSHIFT_BUNDLE_WORKER ${TRIMSHIFT_BUNDLE_SHARED}
    engine/diskfile.js
    engine/modelfs.js
    engine/worker.js
)
set(TRIMSHIFT_BUNDLE_PAGE
    page/format.js
    page/outcome.js
    page/names.js
    page/report.js
    page/zip.js
    page/views.js
    page/table.js
    page/disk.js
    page/storage.js
    page/offer.js
    page/batch.js
    page/choose.js
    page/page.js
)
