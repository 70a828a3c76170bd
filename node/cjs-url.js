// What a CommonJS bundle of the package's ES modules gives for
// import.meta.url (cmake/node-package.cmake builds each with it): the URL
// of the bundle's own file, where the module sought the files beside it.
export const importMetaUrl = require("node:url").pathToFileURL(__filename).href;
