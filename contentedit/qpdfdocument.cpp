/*
 * Opens a PDF held in memory, looks up or swaps a named attachment in it, and writes it back to
 * memory. LoadOriginal fills a QPDF that the caller owns; the attachment functions change that
 * object in place, and WriteDocument turns it into bytes. DecryptWithEmptyOwnerPassword stands
 * apart, reading and writing through a QPDF of its own. Failures that qpdf throws while loading,
 * editing or writing come back as false.
 */
#include "contentedit/qpdfdocument.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

// qpdf reports what it cannot do by exceptions; none leaves these functions.

bool LoadOriginal(QPDF& qpdf, const QByteArray& bytes, const QByteArray& password)
{
    try {
        qpdf.setSuppressWarnings(true);
        // qpdf reads objects from this buffer as they are needed and does not copy it, so bytes
        // must stay alive and unchanged as long as qpdf is in use, through WriteDocument too.
        qpdf.processMemoryFile("original", bytes.constData(), std::size_t(bytes.size()),
                               password.isNull() ? nullptr : password.constData());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string Compressed(const std::string& data)
{
    Pl_Buffer buffer("compressed");
    Pl_Flate flate("compress", &buffer, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // finish pushes out what deflate still holds and closes the buffer behind it; getBuffer may be
    // called only after that, and hands over a Buffer the caller must delete.
    flate.finish();
    std::unique_ptr<Buffer> bytes(buffer.getBuffer());
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
}

bool HasAttachment(QPDF& qpdf, const QString& name)
{
    try {
        QPDFEmbeddedFileDocumentHelper files(qpdf);
        for (const auto& [key, fileSpec] : files.getEmbeddedFiles()) {
            // An entry's key in the name tree and the file name in its specification can differ,
            // so a match on either counts.
            if (QString::fromStdString(key) == name || QString::fromStdString(fileSpec->getFilename()) == name)
                return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReplaceAttachment(QPDF& qpdf, const QString& name, const QByteArray& data)
{
    try {
        QPDFEmbeddedFileDocumentHelper files(qpdf);
        // getEmbeddedFiles returns a map of its own, so removing entries does not disturb the
        // loop. Every match goes, which leaves a single attachment of that name.
        for (const auto& [key, fileSpec] : files.getEmbeddedFiles()) {
            if (QString::fromStdString(key) == name || QString::fromStdString(fileSpec->getFilename()) == name)
                files.removeEmbeddedFile(key);
        }
        QPDFObjectHandle stream = qpdf.newStream();
        // Compressed here because WriteDocument compresses nothing: plain data would be written at
        // full size.
        stream.replaceStreamData(Compressed(data.toStdString()), QPDFObjectHandle::newName("/FlateDecode"),
                                 QPDFObjectHandle::newNull());
        QPDFObjectHandle dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
        QPDFObjectHandle params = QPDFObjectHandle::newDictionary();
        // The size before compression: 1000 bytes that deflate to 300 still give 1000 here.
        params.replaceKey("/Size", QPDFObjectHandle::newInteger(data.size()));
        dict.replaceKey("/Params", params);
        const std::string filename = name.toStdString();
        QPDFObjectHandle fileSpec = QPDFObjectHandle::newDictionary();
        fileSpec.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
        fileSpec.replaceKey("/F", QPDFObjectHandle::newString(filename));
        fileSpec.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(filename));
        QPDFObjectHandle ef = QPDFObjectHandle::newDictionary();
        ef.replaceKey("/F", stream);
        fileSpec.replaceKey("/EF", ef);
        files.replaceEmbeddedFile(filename, QPDFFileSpecObjectHelper(qpdf.makeIndirectObject(fileSpec)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteDocument(QPDF& qpdf, QByteArray& pdf)
{
    try {
        QPDFWriter writer(qpdf);
        writer.setOutputMemory();
        // Streams go out as they came in: none decoded, none compressed that was stored plain.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_preserve);
        // The same edit of the same file gives the same bytes; an encrypted file keeps its own.
        if (!qpdf.isEncrypted())
            writer.setDeterministicID(true);
        writer.write();
        std::unique_ptr<Buffer> bytes(writer.getBuffer());
        // pdf is assigned only once writing has succeeded, so a failure leaves it as it was.
        pdf = QByteArray(reinterpret_cast<const char*>(bytes->getBuffer()), qsizetype(bytes->getSize()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool DecryptWithEmptyOwnerPassword(const QByteArray& bytes, QByteArray& decrypted)
{
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.processMemoryFile("encrypted", bytes.constData(), std::size_t(bytes.size()), "");
        // A file that the empty password opens only as its user's is turned down here, and its
        // encryption stays.
        if (!qpdf.isEncrypted() || !qpdf.ownerPasswordMatched())
            return false;
        QPDFWriter writer(qpdf);
        writer.setOutputMemory();
        // The writer would otherwise carry the source's encryption over to the output.
        writer.setPreserveEncryption(false);
        writer.write();
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        decrypted = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString QpdfVersion()
{
    return QString::fromStdString(QPDF::QPDFVersion());
}
