// Calls of Trimshift on a page that TypeScript must take (tests/scripts/page-types.test.js).
/// <reference path="../../../../web/client/trimshift.d.ts" />

async function shift(file: File, signal: AbortSignal): Promise<number> {
    const r: Trimshift.Result = await Trimshift.run(file, "10", "-2.5", "0.125");
    const output: Blob | null = r.output;
    await Trimshift.run(new Uint8Array(8), 1, 2, 3, {signal, crc32: true, bytes: true, folder: "mine",
                                                     onProgress: (done, total) => done / total});
    await Trimshift.run(new ArrayBuffer(8), 0, 0, 0, (done: number, total: number) => done < total);
    const read: Array<number | null> = await Trimshift.readOffsets(["1,5", "abc", 3]);
    const crc: number = await Trimshift.crc32(new Uint8Array(4), 0);
    const onDisk: boolean = await Trimshift.storesOnDisk();
    Trimshift.release();
    return (output ? output.size : 0) + (read[0] || 0) + crc + (onDisk ? 1 : 0) + r.records.length;
}

export {shift};
