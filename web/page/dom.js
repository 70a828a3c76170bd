// The page's elements, by their ids in index.html.
export function $(id) {
    return document.getElementById(id);
}
