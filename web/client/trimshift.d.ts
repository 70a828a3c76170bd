// Trimshift in the browser, as trimshift.js gives it to a page: the one
// global Trimshift. The command-line tool, compiled from the same sources,
// run in a Web Worker exactly as `trimshift IN OUT dx dy dz` runs, on a
// model that never leaves the machine.

declare namespace Trimshift {
    /** Each record the tool's report told: [index, x, y, z before the shift, x, y, z after it]. */
    type KoordRecord = [number, number, number, number, number, number, number];

    interface Result {
        /** What main returned: 0, or -1 after a failed copy. */
        status: number;
        /** The text the tool wrote to standard output: its report. */
        stdout: string;
        /** The text the tool wrote to standard error: its message, or "". */
        stderr: string;
        /** The name of the message the tool chose ("read-helm", "cannot-open", "usage", ...), or null. */
        message: string | null;
        records: KoordRecord[];
        /** Whether the output is the whole shifted copy: status 0 with no message. */
        complete: boolean;
        /**
         * The bytes the tool wrote (after a failure, those that reached the output), or null where it made
         * no output file (a refused run). They are the run's own: no later change of the model alters them.
         * A File of the origin's private file system where options.folder had it written there.
         */
        output: Blob | null;
        /** The output's size in bytes, or null. */
        outputSize: number | null;
        /** Where options.bytes asked for them, the output's bytes when they are at most 64 KiB; else null. */
        bytes: Uint8Array | null;
        /** Where options.crc32 asked for it, the output's CRC-32 as a zip holds it; else null. */
        crc32: number | null;
        /** The browser's error (NotReadableError, ...) where it could not read the model, which the tool then reports as a failed read; else null. */
        readFailure: string | null;
        /** The browser's error where it could not store the output, which the tool then reports as a failed write; else null. */
        writeFailure: string | null;
        /** Whether the browser failed because it lost all it held (memory ran short), not because of the model. */
        storageLost: boolean;
    }

    interface Options {
        /** Called now and then with the model's bytes read and its size. */
        onProgress?: (done: number, total: number) => void;
        /** Its abort ends the run, which rejects with an AbortError. */
        signal?: AbortSignal;
        /** Have the output's CRC-32 summed as it is written. */
        crc32?: boolean;
        /** Have a small output's bytes too, its Blob made only when `output` is first read. */
        bytes?: boolean;
        /**
         * Where storesOnDisk() is true: the name of a folder the caller made in the origin's private file
         * system, for an output of more than 64 KiB to be written into as a file, read back whole, and
         * handed on as that file, kept on disk, not in memory. The caller removes it once it needs it no more.
         */
        folder?: string;
    }

    /**
     * Runs the tool on `input`: a File or Blob, read as the tool needs it (a model of 4 GiB and more), or
     * bytes, copied. The offsets go to the tool as its arguments, as text. The Promise also rejects where
     * the browser cannot run the tool at all, and, with an Error named StorageError, where it could not
     * keep every part of the output.
     */
    function run(input: Blob | Uint8Array | ArrayBuffer, dx: string | number, dy: string | number,
                 dz: string | number, options?: Options | ((done: number, total: number) => void)): Promise<Result>;
    /** Each text as the tool's own code reads it as an offset: the number (1 for "1,5"), or null where it refuses it. */
    function readOffsets(texts: ReadonlyArray<string | number>): Promise<Array<number | null>>;
    /**
     * The CRC-32 of the bytes, as a zip holds it, after `crc`, the CRC of the bytes before them. Bytes that
     * are their buffer whole hand it over, and it is left empty; others are copied first.
     */
    function crc32(bytes: Uint8Array, crc?: number): Promise<number>;
    /** Lets go of the idle workers, so that the browser may free what the caller no longer refers to. */
    function release(): void;
    /** Whether the workers here may write outputs into a folder of the origin's private file system. */
    function storesOnDisk(): Promise<boolean>;
}
